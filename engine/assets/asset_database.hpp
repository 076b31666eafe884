#pragma once
// Loads each asset under content/ once and shares it. Record types (with a describe) load from
// JSON files without registration; other types (templates, textures, clips...) register a loader.
#include "engine/core/field_codec.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace zc {

class Runtime;

class AssetDatabase {
public:
  // Produces the asset from its file; throws ContentError for bad content.
  using Loader = std::function<std::shared_ptr<void>(const std::filesystem::path& file,
                                                     const std::string& path, AssetDatabase& db)>;

  AssetDatabase(std::filesystem::path content_root, Runtime& runtime);

  const std::filesystem::path& content_root() const { return root_; }
  // Paths that start with "<prefix>/" resolve into `folder` instead of the content root.
  void mount(const std::string& prefix, std::filesystem::path folder);
  Runtime& runtime() const { return runtime_; }

  template <class T>
  void register_loader(std::function<std::shared_ptr<T>(const std::filesystem::path&,
                                                        const std::string&, AssetDatabase&)>
                           loader) {
    loaders_[std::type_index(typeid(T))] = [loader](const std::filesystem::path& file,
                                                    const std::string& path, AssetDatabase& db) {
      return std::static_pointer_cast<void>(loader(file, path, db));
    };
  }

  // Throws ContentError naming the path when it cannot be loaded, also when loading it needs
  // the asset itself (a template that contains itself, directly or through others).
  template <class T> Asset<T> load(const std::string& path) {
    LoadedAsset loaded = load(std::type_index(typeid(T)), path, record_decoder<T>());
    return {std::static_pointer_cast<T>(loaded.ptr), loaded.path, loaded.name};
  }
  LoadedAsset load(std::type_index type, const std::string& path,
                   LoadContext::RecordDecoder record_decoder);

  // The file behind a content path; throws ContentError for paths that leave content/.
  std::filesystem::path resolve(const std::string& path) const;

private:
  std::filesystem::path root_;
  std::map<std::string, std::filesystem::path> mounts_;
  Runtime& runtime_;
  std::map<std::type_index, Loader> loaders_;
  std::map<std::pair<std::type_index, std::string>, LoadedAsset> cache_;
  // Loads under way, outermost first: asset loads nest when one file refers to another.
  std::vector<std::pair<std::type_index, std::string>> loading_;
};

// Reads and parses a JSON file; throws ContentError naming the file.
Json read_json_file(const std::filesystem::path& file, const std::string& shown_name);

} // namespace zc
