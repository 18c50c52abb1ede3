// Names for the cases of a parametrised table, so that a failure names its case.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The case's index, then the letters and digits of its text with each other run made
// one "_", cut to a readable length: "3_echoarea_FOO_m_foo_lr_0x5".
std::string caseName(size_t index, std::string_view text);

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of structs named by one
// text member: INSTANTIATE_TEST_SUITE_P(Lines, Errors, Values(...), NamedBy<&Case::line>()).
template <auto Member>
struct NamedBy {
  template <class Info>
  std::string operator()(const Info &info) const {
    return caseName(info.index, info.param.*Member);
  }
};
