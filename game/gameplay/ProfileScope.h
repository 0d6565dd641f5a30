// ProfileScope.h: the time of a scope added to a profile sum while profiling is on (benchmarks).
#pragma once

#include <chrono>

class ProfileScope
{
public:
    ProfileScope(bool on, double& sum) : sum(on ? &sum : nullptr)
    {
        if (this->sum)
            start = std::chrono::steady_clock::now();
    }
    ~ProfileScope()
    {
        if (sum)
            *sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    double* sum;
    std::chrono::steady_clock::time_point start;
};
