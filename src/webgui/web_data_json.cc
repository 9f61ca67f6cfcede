#include "webgui/web_data_json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "webgui/web_data_serializer.h"

namespace lumora2 {

// Wraps the snapshot in an "rtn_data" package, lets the serializer build a rapidjson document from
// it, and writes that document compactly into a string.
std::string WebDataToJson(const WebData& data) {
  RtnDataPackage package{"rtn_data", {data}};
  WebDataSerializer serializer;
  serializer.BeginWrite();
  serializer.DefineStruct(package);
  serializer.SetCurrent(nullptr);
  // The plain writer suffices: non-finite numbers never reach the document.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  serializer.Document().Accept(writer);
  // Passing the size keeps the copy from stopping at an embedded NUL.
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace lumora2
