// Names the cases of a parameterised test after their `name` field.
#pragma once

#include <string>

namespace vantrel::testing {

struct CaseName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& testCase) const {
    return testCase.param.name;
  }
};

}  // namespace vantrel::testing
