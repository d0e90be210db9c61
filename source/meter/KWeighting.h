#pragma once
class KWeighting
{
public:
    void setSampleRate (double);
    double processSample (double) noexcept;
};
