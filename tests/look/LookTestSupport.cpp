/*
 * Forwards LookTest::pumpMessages to the shared Varn::Testing message pump.
 */
#include "LookTestSupport.h"
#include "MessagePump.h"

namespace LookTest
{
void pumpMessages (int ms)
{
    Varn::Testing::pumpMessagesFor (ms);
}
} // namespace LookTest
