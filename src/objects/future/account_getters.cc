#include "objects/future/account_getters.h"

#include "objects/dict_text_writer.h"
#include "objects/record_text.h"
#include "objects/snapshot.h"

namespace lumora2 {

std::string FormatAccount(const AccountNode& node) {
  DictTextWriter w;
  w.Begin();
  // One snapshot for the whole text, so its figures agree with each other.
  AddTextFields(w, account_fields::kFields, LatestOf(node));
  return w.Finish();
}

}  // namespace lumora2
