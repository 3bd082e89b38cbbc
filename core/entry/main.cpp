// Process entry of the engine executable.
#include <cstdio>

#include "core/engine_version.h"

int main(int, char**) {
    if (&qv_engine_version != nullptr) {
        std::printf("Drossvale engine %u.%u\n", qv_engine_version.major, qv_engine_version.minor);
    }
    return 0;
}
