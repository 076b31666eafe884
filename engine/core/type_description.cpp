#include "engine/core/type_description.hpp"

namespace zc {

const FieldDesc* RecordType::field(std::string_view field_name) const {
  for (const auto& f : fields) {
    if (f.name == field_name) return &f;
  }
  return nullptr;
}

const OperationDesc* ComponentType::operation(std::string_view op_name) const {
  for (const auto& op : operations) {
    if (op.name == op_name) return &op;
  }
  return nullptr;
}

} // namespace zc
