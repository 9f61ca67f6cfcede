#include "accounts/http_package_serializer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace lumora2 {
namespace {

rapidjson::Value::MemberIterator FindFirst(rapidjson::Value& object, const char* name) {
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    if (it->name == name) return it;
  }
  return object.MemberEnd();
}

}  // namespace

bool HttpPackageSerializer::FromJson(const std::string& text, HttpPackage& package) {
  std::string_view json(text);
  if (json.substr(0, 3) == "\xEF\xBB\xBF") json.remove_prefix(3);
  document_.Parse(json.data(), json.size());
  if (document_.HasParseError()) document_.SetNull();
  writing_ = false;
  error_ = false;
  if (document_.IsObject()) {
    current_ = &document_;
    MemberHttpPackage(package);
    current_ = nullptr;
  }
  return !error_;
}

std::string HttpPackageSerializer::ToJson(const HttpPackage& package) {
  writing_ = true;
  document_.SetObject();
  current_ = &document_;
  HttpPackage copy = package;
  MemberHttpPackage(copy);
  current_ = nullptr;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document_.Accept(writer);
  return buffer.GetString();
}

void HttpPackageSerializer::MemberHttpPackage(HttpPackage& package) {
  rapidjson::Value* enclosing = current_;
  auto& alloc = document_.GetAllocator();
  if (writing_) {
    rapidjson::Value inner(rapidjson::kObjectType);
    current_ = &inner;
    DefineHttpPackage(package);
    enclosing->AddMember(rapidjson::Value(key_.c_str(), alloc), inner, alloc);
  } else {
    auto member = FindFirst(*enclosing, key_.c_str());
    if (member == enclosing->MemberEnd()) return;
    if (member->value.IsNull()) {
      error_ = true;
    } else if (member->value.IsObject()) {
      current_ = &member->value;
      DefineHttpPackage(package);
    }
  }
  current_ = enclosing;
}

void HttpPackageSerializer::DefineHttpPackage(HttpPackage& package) {
  auto& alloc = document_.GetAllocator();
  if (writing_) {
    rapidjson::Value list;
    ProcessStringList(package.category, list);
    current_->AddMember("category", list, alloc);
  } else {
    auto member = FindFirst(*current_, "category");
    if (member != current_->MemberEnd()) ProcessStringList(package.category, member->value);
  }
  MemberString(package.url, "url");
}

void HttpPackageSerializer::ProcessStringList(std::vector<std::string>& list,
                                              rapidjson::Value& value) {
  auto& alloc = document_.GetAllocator();
  if (writing_) {
    value.SetArray();
    for (const auto& text : list) value.PushBack(rapidjson::Value(text.c_str(), alloc), alloc);
    return;
  }
  // A member that is not an array reads as an empty list, which admits nothing.
  if (!value.IsArray()) {
    list.clear();
    return;
  }
  list.assign(value.Size(), std::string());
  for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
    if (value[i].IsString()) list[i] = value[i].GetString();
  }
}

void HttpPackageSerializer::MemberString(std::string& field, const char* name) {
  auto& alloc = document_.GetAllocator();
  if (writing_) {
    current_->AddMember(rapidjson::Value(name, alloc),
                        rapidjson::Value(field.data(), field.size(), alloc), alloc);
    return;
  }
  auto member = FindFirst(*current_, name);
  if (member == current_->MemberEnd()) return;
  if (member->value.IsString()) {
    field = member->value.GetString();  // up to the first NUL byte
  } else {
    error_ = true;
  }
}

}  // namespace lumora2
