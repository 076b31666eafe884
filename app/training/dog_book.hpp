#pragma once
// The dogs card: the short list of dogs (pick the one being trained, rename, delete after a
// confirmation) and a name field to add one. The dogs live in the session store; the current one
// in a preference, through the session manager.
#include "engine/assets/scene_builder.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"

#include <cstdint>
#include <vector>

namespace zc::app {

class SessionManager;

class DogBook : public Component {
public:
  static Handle<DogBook> Instance;
  // A short list: it fits on the card without scrolling.
  static constexpr std::size_t kMaxDogs = 6;

  Handle<SceneObject> card;
  Handle<SceneObject> list;
  Asset<Template> rowPrefab;     // NOLINT(readability-identifier-naming): content's name
  Handle<InputField> nameField;  // NOLINT(readability-identifier-naming): content's name
  Handle<Text> saveLabel;        // NOLINT(readability-identifier-naming): content's name
  Handle<SceneObject> emptyNote; // NOLINT(readability-identifier-naming): content's name
  Handle<SceneObject> confirm;   // NOLINT(readability-identifier-naming): content's name
  Handle<Text> confirmText;      // NOLINT(readability-identifier-naming): content's name

  static void describe(Describer<DogBook>& d);

  void ShowCard();
  void HideCard();
  // Adds the typed name as a dog, or gives the dog being renamed its new name.
  void Save();
  void ConfirmDelete();
  void CancelDelete();

  // What a row's buttons do, by the row's place in the list.
  void pick(std::size_t row);
  void rename(std::size_t row);
  void ask_delete(std::size_t row);

protected:
  void awake() override;

private:
  void show();
  SceneObject* row(std::size_t index);

  std::vector<Handle<SceneObject>> rows_;
  std::int64_t renaming_ = 0;
  std::int64_t deleting_ = 0;
};

} // namespace zc::app
