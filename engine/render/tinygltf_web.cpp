// tinygltf's implementation for the web build, which has only its header and stb's (the desktop
// links Debian's libtinygltf and libstb).
#define TINYGLTF_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <tiny_gltf.h>
