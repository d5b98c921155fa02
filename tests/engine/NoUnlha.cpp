// A library by the archiver's name that lacks its function.
extern "C" __attribute__((visibility("default"))) int NotUnlha() { return 0; }
