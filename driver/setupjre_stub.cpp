// Temporary driver body until the install driver lands; replace this file.
extern "C" int setupjre_run(int, char **) { return 1; }
