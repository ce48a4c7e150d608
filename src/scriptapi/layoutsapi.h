// Script API of the layouts: UILayout and its box, row, column, grid and anchor classes.
#pragma once

void registerLayoutClasses();
