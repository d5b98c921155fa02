#include <cstdio>

int main() {
    std::fprintf(stderr, "brennick: the windows are not built yet\n");
    return 1;
}
