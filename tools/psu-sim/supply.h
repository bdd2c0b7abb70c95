#pragma once

#include <cstdint>
#include <random>
#include <string>

// The supply's output: a voltage near its set point and a current through a fixed load,
// each with a little noise drawn from one seeded generator, so a seed repeats every answer.
class Supply {
public:
    Supply(double setPoint, double load, std::uint32_t seed);

    std::string voltageAnswer();  // "U12.03_V\r"
    std::string currentAnswer();  // "I0.512_A\r"
    std::uint32_t randomByte();   // 0..255, from the same generator

private:
    double noise(double amplitude);  // uniform in [-amplitude, amplitude)
    double noisyVoltage();

    double setPoint_;
    double load_;
    std::mt19937 generator_;
};
