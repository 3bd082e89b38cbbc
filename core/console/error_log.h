// The error log: while open, every console line is copied into a text file.
// It works as the console output's print hook, so it runs on the printing
// thread (main or loader) inside the output lock and needs no lock of its
// own. Opening an open log and closing a closed one do nothing.
#pragma once

// The file is the client console's "errorlogfile" when that variable has a
// value, else "error.log", in the working folder, emptied on opening. A file
// that cannot be opened leaves the log closed and the hook as it was.
void errlog_Open();
// The text as printed, then a line feed when it is empty or does not end in
// one; committed to the disk while "AlwaysFlushLog" is set. Write errors are
// ignored.
void errlog_Write(const char* text);
// Removes the hook, commits and closes the file.
void errlog_Close();
bool errlog_IsOpen();
