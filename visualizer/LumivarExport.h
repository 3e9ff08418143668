// Marks what the component's library exports: the visualizer interface and
// its factory, nothing else.
#pragma once

#if defined(LUMIVAR_STATIC)
#define LUMIVAR_API
#elif defined(_WIN32)
#if defined(LUMIVAR_BUILDING)
#define LUMIVAR_API __declspec(dllexport)
#else
#define LUMIVAR_API __declspec(dllimport)
#endif
#else
#define LUMIVAR_API __attribute__((visibility("default")))
#endif
