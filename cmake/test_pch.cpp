// The program that makes the test programs' precompiled header (cmake/Qor.cmake).
int main() { return 0; }
