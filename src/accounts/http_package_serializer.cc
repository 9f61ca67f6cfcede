/*
 * Moves a rapidjson value cursor through a broker file to read or write its package.
 * MemberHttpPackage makes the keyed member current, defines the category list and url fields in
 * it, and then restores the enclosing value.
 */
#include "accounts/http_package_serializer.h"

namespace lumora2 {

void HttpPackageSerializer::MemberHttpPackage(HttpPackage& package) {
  rapidjson::Value* enclosing = Current();
  // If the current value is not an object, for example a body that parsed to an array, the package
  // is left untouched.
  if (enclosing == nullptr || !enclosing->IsObject()) return;
  if (IsWriting()) {
    rapidjson::Value inner(rapidjson::kObjectType);
    SetCurrent(&inner);
    DefineHttpPackage(package);
    enclosing->AddMember(rapidjson::Value(key_.c_str(), Allocator()), inner, Allocator());
  } else {
    auto member = enclosing->FindMember(key_.c_str());
    if (member != enclosing->MemberEnd()) {
      if (member->value.IsNull()) {
        // A null member sets the error flag, which ReadHttpPackage ignores.
        error_ = true;
      } else if (member->value.IsObject()) {
        SetCurrent(&member->value);
        DefineHttpPackage(package);
      }
    }
  }
  SetCurrent(enclosing);
}

void HttpPackageSerializer::DefineHttpPackage(HttpPackage& package) {
  Member("category", [&](rapidjson::Value& value) {
    ProcessStringList(package.category, value);
    // Always true: a malformed list is never reported as an error.
    return true;
  });
  MemberString(package.url, "url");
}

void HttpPackageSerializer::ProcessStringList(std::vector<std::string>& list,
                                              rapidjson::Value& value) {
  if (IsWriting()) {
    value.SetArray();
    for (const auto& text : list) {
      value.PushBack(
          rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), Allocator()),
          Allocator());
    }
    return;
  }
  if (!value.IsArray()) {
    list.clear();
    return;
  }
  // Resets every entry first; for example, ["LUM", 5] reads as {"LUM", ""}.
  list.assign(value.Size(), std::string());
  for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
    if (value[i].IsString()) list[i] = value[i].GetString();
  }
}

}  // namespace lumora2
