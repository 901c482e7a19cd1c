// The source reader of the interpreter's tests, built into this program too,
// so that hostile and small modes can be written as source.
#include "stelvane_notes/tests/code_script/script_source.cpp"
