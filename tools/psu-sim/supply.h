#pragma once

#include <cstdint>
#include <random>
#include <string>

// The supply's output: a voltage near its set point and a current through a fixed load,
// each with a little noise drawn from one seeded generator, so a seed repeats every answer.
class Supply {
public:
    Supply(double setPoint, double load, std::uint32_t seed);

    std::string VoltageAnswer();  // "U12.03_V\r"
    std::string CurrentAnswer();  // "I0.512_A\r"
    std::uint32_t RandomByte();   // 0..255, from the same generator

private:
    double Noise(double amplitude);  // uniform in [-amplitude, amplitude)
    double Voltage();

    double setPoint_;
    double load_;
    std::mt19937 generator_;
};
