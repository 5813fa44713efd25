/* expat's build configuration for the Windows build (mingw-w64, x86_64),
   kept by hand in place of the expat_config.h that upstream's CMake or
   configure would generate; the values are upstream's defaults
   (expat_config.h.cmake, ConfigureChecks.cmake).

   Entropy for the hash salt comes from rand_s(), which xmlparse.c selects
   by itself on _WIN32 (defining _CRT_RAND_S before <stdlib.h>), so none of
   the POSIX sources (getrandom, arc4random, /dev/urandom) is named here and
   XML_POOR_ENTROPY is not needed. windows.h, memory.h and string.h come
   from lib/winconfig.h.

   XML_STATIC is not defined here but by the build, publicly, so that
   expat.h declares the functions without dllimport for the
   programs that link the static library as well. */

#ifndef EXPAT_CONFIG_H
#define EXPAT_CONFIG_H 1

/* 1234 = little-endian, 4321 = big-endian. x86_64 is little-endian. */
#define BYTEORDER 1234

/* How much context to keep around the current parse point
   (XML_GetInputContext), 0 to disable. */
#define XML_CONTEXT_BYTES 1024

/* Parameter entities and external DTD subsets. */
#define XML_DTD 1

/* General entities, with the protection against their amplification. */
#define XML_GE 1

/* Namespace processing (XML_ParserCreateNS). */
#define XML_NS 1

#endif /* ndef EXPAT_CONFIG_H */
