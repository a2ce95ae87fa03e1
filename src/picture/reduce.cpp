/*
 * Plans and reduces in one call; sizes that would enlarge make it throw.
 */
#include "picture/picture.h"
#include "picture/reduce_rows.h"

namespace ostrelu {

Picture reduce_area_average(const Picture& picture, int width, int height) {
    return reduce_area(picture, plan_area_reduction(picture.width, picture.height, width, height));
}

}  // namespace ostrelu
