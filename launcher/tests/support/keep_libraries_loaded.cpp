// The window tests (and the launcher itself in a sanitizer build) load the OpenGL driver, which
// the GL library unloads again when the window closes. The leak checker runs at exit and cannot
// name code that is no longer mapped, so its reports (and the suppressions for the system's
// libraries) would not match. Keeping every library loaded for the life of the process lets them
// match.
extern "C" int dlclose(void*) { return 0; }
