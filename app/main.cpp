#include "app/authoring.hpp"
#include "app/register.hpp"
#include "engine/app/app.hpp"

int main(int argc, char** argv) {
  zc::AppSetup setup;
  setup.register_components = [] { zc::app::register_components(); };
  setup.add_services = zc::app::add_authoring_aids;
  setup.required_services = zc::app::required_services();
  return zc::run_app(argc, argv, setup);
}
