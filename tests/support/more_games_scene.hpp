#pragma once
// A scene for the more-games tests and benchmark: the three fixed strips and a panel tagged like an
// open gallery's, from the real templates, with the feed and the component that fills them.
namespace zc::test {

inline constexpr const char* kMoreGamesScene = R"([
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
    {"template": "templates/more_games/strip_prefab.json", "name": "Main",
     "overrides": {"Content": {"id": "main"}}},
    {"template": "templates/more_games/strip_prefab.json", "name": "Ribbon", "id": "ribbon",
     "overrides": {"Content": {"id": "ribbonContent"}}},
    {"template": "templates/more_games/strip_prefab.json", "name": "Exit",
     "overrides": {"Content": {"id": "exit"}}},
    {"template": "templates/more_games/strip_prefab.json", "name": "GalleryPanel",
     "overrides": {"Content": {"tag": "cp_panel"}}}]},
  {"name": "Promo", "components": [{"type": "Crosspromotion"},
    {"type": "CrossPromoPopulate", "appbutton": "templates/more_games/app_button_prefab.json",
     "panelCrossPromo": "#main", "panelCrossButton": "#ribbonContent", "panelCrossExit": "#exit",
     "buttonScrollRect": "#ribbon"}]}])";

} // namespace zc::test
