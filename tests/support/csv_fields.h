// The fields of one line of a CSV file that the programs wrote (no quoting): all of them, the
// empty ones too.
#pragma once

#include <string>
#include <vector>

namespace vantrel::testing {

inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace vantrel::testing
