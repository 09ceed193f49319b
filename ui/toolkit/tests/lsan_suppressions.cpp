// fontconfig keeps the configuration it parsed for the life of the process
// and frees it only in FcFini, which a program that still holds fonts cannot
// call. That is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
