#pragma once

// JSON of the command records: struct_codec::DefineStruct gives each command
// type's field list; CommandSerializer runs it in either direction.

#include <string>
#include <vector>

#include "base/struct_codec.h"
#include "corvlib/commands.h"

namespace corvlib {

class CommandSerializer : public struct_codec::Serializer<CommandSerializer> {
 public:
  using Serializer::Serializer;

  template <typename Command>
  void DefineStruct(Command& command);

  // A secret text: read as any text, but written masked (non-empty becomes
  // kMaskedSecret) so that no command's JSON ever carries it.
  void MemberSecret(std::string& field, const char* name);
  // An address: read as any text, but written without its user information
  // (MaskedUrl), which may hold a password.
  void MemberUrl(std::string& field, const char* name);
  void MemberUrlList(std::vector<std::string>& field, const char* name);
};

inline constexpr const char* kMaskedSecret = "******";

}  // namespace corvlib

namespace struct_codec {

void DefineStruct(corvlib::CommandSerializer& s, corvlib::UserCommand& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::future::FutureCommand& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::security::SecurityCommand& c);

void DefineStruct(corvlib::CommandSerializer& s, corvlib::future::ReqLogin& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::future::InsertOrder& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::future::CancelOrder& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::future::ConfirmSettlementInfo& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::future::TransferMoney& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::future::SetMarginRate& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::future::SetCommissionRate& c);

void DefineStruct(corvlib::CommandSerializer& s, corvlib::security::ReqLogin& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::security::InsertOrder& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::security::CancelOrder& c);

void DefineStruct(corvlib::CommandSerializer& s, corvlib::md::SubscribeObjectInfo& c);
void DefineStruct(corvlib::CommandSerializer& s,
                  corvlib::md::SubscribeOptionsByUnderlyingSymbol& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::md::SubscribeQuote& c);
void DefineStruct(corvlib::CommandSerializer& s, corvlib::md::SubscribeChartLatest& c);

}  // namespace struct_codec

namespace corvlib {

template <typename Command>
void CommandSerializer::DefineStruct(Command& command) {
  struct_codec::DefineStruct(*this, command);
}

}  // namespace corvlib
