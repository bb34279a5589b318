/* Windows' rpcndr.h defines `boolean` globally, which makes jpeglib skip its own
   typedef; JUCE's loader then misses jpeglibNamespace::boolean. Declaring it here
   before the real header keeps both happy. */
#ifndef KX_JPEGLIB_WRAPPER_H
#define KX_JPEGLIB_WRAPPER_H
#ifndef HAVE_BOOLEAN
typedef unsigned char boolean;
#define HAVE_BOOLEAN
#endif
#include_next <jpeglib.h>
#endif
