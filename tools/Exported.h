// Marks a function or object of a stand-in as exported from the program or library
// that holds it, so that the system finds it by name, on Windows and in native builds.
#pragma once

#if defined(_WIN32)
#define IVINAMES_EXPORTED __declspec(dllexport)
#else
#define IVINAMES_EXPORTED __attribute__((visibility("default")))
#endif
