// The known answers of AES members with Windows CNG underneath.
#include "unit_support/aes_known_answer_tests.h"
