/*
 * Turns content paths into files on disk and files into shared assets, cached by type and path
 * together. load() looks in the cache, then at the loads under way, and only then resolves the
 * path and runs a registered loader or the caller's record decoder. Either may call load() again
 * for assets the file refers to, so loading_ works as a stack that exposes cycles.
 */
#include "engine/assets/asset_database.hpp"

#include "engine/assets/scene_builder.hpp"

#include "engine/core/text_file.hpp"

#include <algorithm>
#include <system_error>

namespace zc {

Json read_json_file(const std::filesystem::path& file, const std::string& shown_name) {
  auto fail = [&](const std::string& detail) {
    ContentError e(detail);
    e.file = shown_name;
    throw e;
  };
  auto text = read_text_file(file);
  if (!text) fail(text.error());
  Json json;
  JsonFailure failure;
  if (!parse_json_text(*text, json, &failure)) fail("invalid JSON: " + failure.message);
  return json;
}

AssetDatabase::AssetDatabase(std::filesystem::path content_root, Runtime& runtime)
    : root_(std::move(content_root)), runtime_(runtime) {}

std::filesystem::path AssetDatabase::resolve(const std::string& path) const {
  const std::filesystem::path rel(path);
  if (path.empty() || rel.is_absolute()) content_fail("asset path '" + path + "' is not relative");
  for (const auto& part : rel) {
    // Any ".." is refused, even in "a/../b", which would stay inside: the check reads the path's
    // text, not the disk.
    if (part == "..") content_fail("asset path '" + path + "' leaves the content folder");
  }
  const auto first = rel.begin();
  if (first != rel.end()) {
    if (auto mount = mounts_.find(first->string()); mount != mounts_.end()) {
      // With "gen" mounted, "gen/ui/a.png" becomes the mounted folder plus "ui/a.png". Only the
      // whole first part is compared, so a prefix has to be a single folder name.
      return mount->second / rel.lexically_relative(*first);
    }
  }
  return root_ / rel;
}

void AssetDatabase::mount(const std::string& prefix, std::filesystem::path folder) {
  mounts_[prefix] = std::move(folder);
}

LoadedAsset AssetDatabase::load(std::type_index type, const std::string& path,
                                LoadContext::RecordDecoder record_decoder) {
  const auto key = std::make_pair(type, path);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  if (auto open = std::find(loading_.begin(), loading_.end(), key); open != loading_.end()) {
    std::string chain;
    // With x, a and b under way, a second request for a starts the chain at a and reports "a -> b
    // -> a".
    for (; open != loading_.end(); ++open) chain += open->second + " -> ";
    content_fail("'" + path + "' contains itself: " + chain + path);
  }
  const std::filesystem::path file = resolve(path);
  loading_.push_back(key);
  // Pops the key on return and on throw alike; one left behind would make the next load of this
  // asset look like a cycle.
  struct Done {
    std::vector<std::pair<std::type_index, std::string>>& loading;
    ~Done() { loading.pop_back(); }
  } done{loading_};
  LoadedAsset loaded;
  loaded.path = path;
  loaded.name = std::filesystem::path(path).stem().string();
  if (auto loader = loaders_.find(type); loader != loaders_.end()) {
    std::error_code ec;
    if (const auto status = std::filesystem::status(file, ec);
        !std::filesystem::is_regular_file(status)) {
      content_fail("asset '" + path + "' " +
                   (std::filesystem::is_directory(status) ? "is a folder, not a file"
                    : std::filesystem::exists(status)     ? "is not a regular file"
                                                          : "not found"));
    }
    loaded.ptr = loader->second(file, path, *this);
  } else if (record_decoder) {
    const Json json = read_json_file(file, path);
    FileLoadContext ctx(*this, path);
    try {
      loaded.ptr = record_decoder(json, ctx);
    } catch (ContentError& e) {
      if (e.file.empty()) e.file = path;
      throw;
    }
  } else {
    content_fail("no loader for the asset '" + path + "'");
  }
  if (!loaded.ptr) content_fail("asset '" + path + "' could not be loaded");
  // A failed load throws before this point, so the next request tries the file again.
  cache_[key] = loaded;
  return loaded;
}

} // namespace zc
