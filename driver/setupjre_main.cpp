// Entry point of setupjre; the driver's work lives in the ost_driver archive.
extern "C" int setupjre_run(int argc, char **argv);
int main(int argc, char **argv) { return setupjre_run(argc, argv); }
