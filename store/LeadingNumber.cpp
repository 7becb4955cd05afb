#include "store/LeadingNumber.h"
