// Proves the web toolchain end to end: every library of the app links from the web prefix and
// answers one call in the browser, on a thread of its own where the build's threads are
// concerned, and a thrown exception reaches its typed handler. run.mjs waits for the last line.
#include <AL/al.h>
#include <AL/alc.h>
#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_image.h>
#include <btBulletDynamicsCommon.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

bool failed = false;

void check(bool ok, const std::string& what) {
  spdlog::info("{} {}", ok ? "ok:" : "FAILED:", what);
  failed = failed || !ok;
}

std::string gl_version() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* window = SDL_CreateWindow("web check", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, 64, 64, SDL_WINDOW_OPENGL);
  if (window == nullptr) return std::string("no window: ") + SDL_GetError();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  std::string version = context != nullptr ? reinterpret_cast<const char*>(glGetString(GL_VERSION))
                                           : std::string("no context: ") + SDL_GetError();
  if (context != nullptr) SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  return version;
}

std::string al_renderer() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) return "no device";
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);
  const ALchar* renderer = alGetString(AL_RENDERER);
  std::string result = renderer != nullptr ? renderer : "no renderer";
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  return result;
}

// A ball dropped for one second falls about 4.9 m.
btScalar ball_height_after_one_second() {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, -9.81f, 0));
  btSphereShape shape(0.5f);
  btVector3 inertia;
  shape.calculateLocalInertia(1, inertia);
  btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 10, 0)));
  btRigidBody ball(btRigidBody::btRigidBodyConstructionInfo(1, &motion, &shape, inertia));
  world.addRigidBody(&ball);
  for (int step = 0; step < 60; ++step) world.stepSimulation(1.0f / 60, 1, 1.0f / 60);
  world.removeRigidBody(&ball);
  return ball.getWorldTransform().getOrigin().y();
}

std::string freetype_version() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "no library";
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library, &major, &minor, &patch);
  FT_Done_FreeType(library);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string sqlite_answer() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return "no database";
  sqlite3_stmt* statement = nullptr;
  std::string answer = "no answer";
  if (sqlite3_prepare_v2(db, "SELECT 6 * 7", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return answer;
}

bool typed_exception_caught() {
  try {
    throw std::out_of_range("thrown");
  } catch (const std::logic_error& e) {
    return std::strcmp(e.what(), "thrown") == 0;
  } catch (...) {
    return false;
  }
}

} // namespace

int main() {
  check(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) == 0, std::string("SDL_Init ") + SDL_GetError());
  const int formats = IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP;
  check(IMG_Init(formats) == formats, "SDL_image loads PNG, JPEG and WebP");
  const std::string gl = gl_version();
  check(gl.find("OpenGL ES 3.0") != std::string::npos, "GL_VERSION " + gl);
  check(al_renderer() != "no device", "OpenAL " + al_renderer());
  const btScalar height = ball_height_after_one_second();
  check(height > 4.5f && height < 5.5f, "Bullet ball at " + std::to_string(height) + " m");
  check(freetype_version() == "2.12.1", "FreeType " + freetype_version());
  check(std::strncmp(sf_version_string(), "libsndfile-1.", 13) == 0, sf_version_string());
  check(sqlite_answer() == "42" && sqlite3_threadsafe() == 1,
        "SQLite " + std::string(sqlite3_libversion()) + ", thread-safe, says " + sqlite_answer());
  check(nlohmann::json::parse(R"({"answer": 42})").at("answer") == 42, "nlohmann::json parses");
  check(glm::dot(glm::vec3(1, 2, 3), glm::vec3(1, 1, 1)) == 6.0f, "glm computes");
  check(typed_exception_caught(), "a thrown exception reaches its typed handler");
  // std::async with launch::async starts a pthread: a worker of the pool made before main.
  check(std::async(std::launch::async, [] { return 42; }).get() == 42, "a second thread runs");
  IMG_Quit();
  SDL_Quit();
  std::puts(failed ? "web check failed" : "web check ok");
  return 0;
}
