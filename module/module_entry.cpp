// Placeholder until the shell lands.
extern "C" int module_start(unsigned, void*) { return 0; }
