#pragma once

#include <string>

// The serial operations the poll cycle needs. TComPort provides them (see PortLine).
class MeterLine {
public:
    virtual ~MeterLine() = default;
    virtual void WriteStr(const std::string &text) = 0;
    virtual int InputCount() = 0;
    virtual int ReadStr(std::string &text, int count) = 0;
};

// Lets any port type with these three operations serve as a MeterLine, so this library
// needs no serial header.
template <class Port>
class PortLine final : public MeterLine {
public:
    explicit PortLine(Port &port) : port_(port) {}
    void WriteStr(const std::string &text) override { port_.WriteStr(text); }
    int InputCount() override { return port_.InputCount(); }
    int ReadStr(std::string &text, int count) override { return port_.ReadStr(text, count); }

private:
    Port &port_;
};
