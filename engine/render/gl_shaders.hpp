#pragma once
// The GL renderer's GLSL programs: their sources and how they are built.
#include "engine/core/result.hpp"
#include "engine/render/gl_objects.hpp"

namespace zc::gl {

// Meshes: one vertex stage, a lit and an unlit fragment stage.
extern const char* const kMeshVertex;
extern const char* const kLitFragment;
extern const char* const kUnlitFragment;
// 2-D triangles in screen pixels.
extern const char* const k2dVertex;
extern const char* const k2dFragment;

// Compiles both stages and links them; the error carries the driver's log.
Result<Program> build_program(const char* vertex, const char* fragment);

} // namespace zc::gl
