#pragma once
// A plain parameter with values per program, holding its value text: what
// the genetic programmer breeds in tests and the bench.
#include <string>

#include "parameters/generic_parameter.h"

namespace kv::test {

class Volts : public generic_parameter {
public:
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return true; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return m_value; }
    void SetValueText(const std::string& text) override { m_value = text; }
    std::string GetName() override { return "Volts"; }
    void SetName(const std::string&) override {}
    int GetDatatype() override { return DT_DOUBLE; }
    std::string GetEnumList() override { return {}; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    std::string m_value;
};

}  // namespace kv::test
