/* A function library for the processing method's library call: the sum of
 * the inputs, each weighted by its position (1, 2, 3, ...). */
#include <stdint.h>

__attribute__((visibility("default"))) double WeightedSum(int32_t count, float* inputs) {
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) sum += (double)inputs[i] * (double)(i + 1);
  return sum;
}
