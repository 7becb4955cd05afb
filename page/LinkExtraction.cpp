#include "page/LinkExtraction.h"
