#include <emscripten.h>
int main() { return 0; }
