/*
 * Runs the dogs card on top of the session store. Row buttons pass a position, which the handlers
 * turn into a dog's id at once; renaming_ and deleting_ hold such ids between taps, with 0 for
 * none. After a change, show() redraws the whole card from the store, so the rows keep no data of
 * their own. Rows are created on demand, then reused or hidden, not destroyed.
 */
#include "app/training/dog_book.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/training/session_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"

#include <string>

namespace zc::app {

Handle<DogBook> DogBook::Instance;

namespace {

// A non-null result also proves that SessionManager::Instance is alive, which is why callers
// dereference it without another test once they have a store.
SessionStore* store() {
  SessionManager* sessions = SessionManager::Instance.get();
  return sessions ? sessions->store() : nullptr;
}

void set_label(SceneObject& row, const char* path, const std::string& text) {
  if (SceneObject* o = row.find_child(path)) {
    if (auto* label = o->get_component<Text>()) label->set_text(text);
  }
}

} // namespace

void DogBook::describe(Describer<DogBook>& d) {
  d.field("card", &DogBook::card)
      .field("list", &DogBook::list)
      .field("rowPrefab", &DogBook::rowPrefab)
      .field("nameField", &DogBook::nameField)
      .field("saveLabel", &DogBook::saveLabel)
      .field("emptyNote", &DogBook::emptyNote)
      .field("confirm", &DogBook::confirm)
      .field("confirmText", &DogBook::confirmText);
  d.operation("ShowCard", &DogBook::ShowCard)
      .operation("HideCard", &DogBook::HideCard)
      .operation("Save", &DogBook::Save)
      .operation("ConfirmDelete", &DogBook::ConfirmDelete)
      .operation("CancelDelete", &DogBook::CancelDelete);
  d.instance(&DogBook::Instance);
}

void DogBook::awake() { claim_instance(Instance, *this); }

void DogBook::ShowCard() {
  // HideCard() leaves a started rename or deletion pending, so it is dropped here, before show()
  // picks the button label.
  renaming_ = deleting_ = 0;
  if (nameField) nameField->set_text("");
  if (confirm) confirm->set_active(false);
  if (card) card->set_active(true);
  show();
}

void DogBook::HideCard() {
  if (card) card->set_active(false);
}

void DogBook::Save() {
  SessionStore* dogs = store();
  if (!dogs || !nameField) return;
  const std::string name = nameField->text();
  // Renaming is tested before the size limit, so a name can still be changed when all six places
  // are taken.
  if (renaming_ != 0) {
    // A refused name returns early with renaming_ and the typed text intact, so the user can
    // correct it and save again.
    if (!dogs->rename_dog(renaming_, name)) return;
    renaming_ = 0;
  } else if (dogs->dogs().size() >= kMaxDogs) {
    log::warning("dogs: the list is full ({} dogs)", kMaxDogs);
    return;
  } else {
    const std::int64_t id = dogs->add_dog(name);
    // An id of 0 means that the store did not add the dog; the text stays in the field.
    if (id == 0) return;
    // The first dog is the one being trained until another is picked.
    if (dogs->dogs().size() == 1) SessionManager::Instance->set_current_dog(id);
  }
  nameField->set_text("");
  nameField->unfocus();
  show();
}

void DogBook::pick(std::size_t row) {
  SessionStore* dogs = store();
  if (!dogs || row >= dogs->dogs().size()) return;
  SessionManager& sessions = *SessionManager::Instance;
  const std::int64_t id = dogs->dogs()[row].id;
  // Picking the current dog again trains without one.
  sessions.set_current_dog(sessions.current_dog() == id ? 0 : id);
  show();
}

void DogBook::rename(std::size_t row) {
  SessionStore* dogs = store();
  if (!dogs || row >= dogs->dogs().size() || !nameField) return;
  // Keeps the id, not the row, so the later Save() still reaches the same dog if the positions
  // shift.
  renaming_ = dogs->dogs()[row].id;
  nameField->set_text(dogs->dogs()[row].name);
  nameField->focus();
  show();
}

void DogBook::ask_delete(std::size_t row) {
  SessionStore* dogs = store();
  if (!dogs || row >= dogs->dogs().size()) return;
  // Nothing is deleted yet: the id waits for ConfirmDelete() or CancelDelete().
  deleting_ = dogs->dogs()[row].id;
  if (confirmText) {
    confirmText->set_text("Delete " + dogs->dogs()[row].name +
                          "? Their sessions stay in the log, with no dog.");
  }
  if (confirm) confirm->set_active(true);
}

void DogBook::ConfirmDelete() {
  if (SessionStore* dogs = store(); dogs && deleting_ != 0) {
    SessionManager& sessions = *SessionManager::Instance;
    const bool was_current = sessions.current_dog() == deleting_;
    dogs->delete_dog(deleting_);
    if (was_current) sessions.set_current_dog(0);
    // The dog being renamed may be the one deleted; left set, renaming_ would make the next Save()
    // rename a dog that is gone instead of adding one.
    if (renaming_ == deleting_) {
      renaming_ = 0;
      if (nameField) nameField->set_text("");
    }
  }
  deleting_ = 0;
  if (confirm) confirm->set_active(false);
  show();
}

void DogBook::CancelDelete() {
  deleting_ = 0;
  if (confirm) confirm->set_active(false);
}

// Creates rows until the index exists: with two rows present, row(2) adds "Dog3" wired to position
// 2. Returns null when the list or the template is missing, and callers must check for that.
SceneObject* DogBook::row(std::size_t index) {
  while (rows_.size() <= index) {
    if (!list || !rowPrefab) return nullptr;
    SceneObject& made = instantiate(runtime(), rowPrefab, list.get());
    const std::size_t at = rows_.size();
    made.set_name("Dog" + std::to_string(at + 1));
    const auto wire = [&](const char* child, void (DogBook::*action)(std::size_t)) {
      SceneObject* o = made.find_child(child);
      Button* button = o ? o->get_component<Button>() : nullptr;
      if (!button) return;
      // The position is captured by value and looked up in the store on each click, so a reused
      // row acts on the dog it shows now. The handle guards against a click that arrives after
      // this component is gone.
      button->on_click.add_listener([self = Handle<DogBook>(this), at, action] {
        if (self) (self.get()->*action)(at);
      });
    };
    wire("Pick", &DogBook::pick);
    wire("Rename", &DogBook::rename);
    wire("Delete", &DogBook::ask_delete);
    rows_.emplace_back(made);
  }
  return rows_[index].get();
}

// Safe to call without a store: the count is then 0, so dogs is never dereferenced and the empty
// note appears.
void DogBook::show() {
  const SessionStore* dogs = store();
  const std::size_t count = dogs ? dogs->dogs().size() : 0;
  const std::int64_t current =
      SessionManager::Instance ? SessionManager::Instance->current_dog() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    SceneObject* shown = row(i);
    if (!shown) break;
    const Dog& dog = dogs->dogs()[i];
    set_label(*shown, "Pick/Name", dog.name);
    set_label(*shown, "Pick/Check", dog.id == current ? "✓" : "");
    shown->set_active(true);
  }
  // Hides leftovers from a longer list: after going from six dogs to four, rows 4 and 5 are
  // switched off.
  for (std::size_t i = count; i < rows_.size(); ++i) {
    if (rows_[i]) rows_[i]->set_active(false);
  }
  if (emptyNote) emptyNote->set_active(count == 0);
  if (saveLabel) {
    // Follows the order of the branches in Save(), so the label names what the button will do:
    // with six dogs and a rename under way it reads "Save name".
    saveLabel->set_text(renaming_ != 0      ? "Save name"
                        : count >= kMaxDogs ? "The list is full"
                                            : "Add dog");
  }
}

} // namespace zc::app
