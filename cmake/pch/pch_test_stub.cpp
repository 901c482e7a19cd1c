// Builds the shared precompiled header of test programs.
int main() { return 0; }
