#include "meter/KWeighting.h"
void KWeighting::setSampleRate(double){}
