// The batches one pass draws. Object submission fills them; until it does
// a list holds nothing.
#pragma once

class CObjectBatchList {
public:
    bool IsEmpty() const { return true; }
};
