#pragma once

class QWidget;

// The mouse wheel over `picker` changes nothing and reaches no other handler.
void make_wheel_proof(QWidget* picker);
// Whether `widget` or one of the widgets it sits in was made wheel-proof.
bool is_wheel_proof(const QWidget* widget);
