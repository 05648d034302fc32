	.text
	.globl	half
half:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	s0, [sp, #0]
	ldr	s16, [sp, #0]
	fcvt	d16, s16
	str	d16, [sp, #8]
	ldr	d16, [sp, #8]
	str	d16, [sp, #16]
	ldr	d16, [sp, #16]
	adrp	x9, .LCf_0
	add	x9, x9, :lo12:.LCf_0
	ldr	d17, [x9]
	fdiv	d16, d16, d17
	str	d16, [sp, #24]
	ldr	d16, [sp, #24]
	fcvt	s16, d16
	fcvt	d16, s16
	str	d16, [sp, #32]
	ldr	d0, [sp, #32]
	fcvt	s0, d0
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	use
use:
	sub	sp, sp, #112
	str	x30, [sp, #104]
	str	x29, [sp, #96]
	add	x29, sp, #112
	str	x0, [sp, #0]
	ldr	x9, [sp, #0]
	str	x9, [sp, #8]
	ldr	x9, [sp, #8]
	mov	x10, #0
	add	x9, x9, x10
	str	x9, [sp, #16]
	ldr	x10, [sp, #16]
	ldr	s16, [x10]
	fcvt	d16, s16
	str	d16, [sp, #24]
	ldr	d0, [sp, #24]
	fcvt	s0, d0
	bl	half
	fcvt	d0, s0
	str	d0, [sp, #32]
	ldr	x9, [sp, #0]
	str	x9, [sp, #40]
	ldr	x9, [sp, #40]
	mov	x10, #4
	add	x9, x9, x10
	str	x9, [sp, #48]
	ldr	d16, [sp, #32]
	ldr	x10, [sp, #48]
	fcvt	s16, d16
	str	s16, [x10]
	ldr	x9, [sp, #0]
	str	x9, [sp, #56]
	ldr	x9, [sp, #56]
	mov	x10, #4
	add	x9, x9, x10
	str	x9, [sp, #64]
	ldr	x10, [sp, #64]
	ldr	s16, [x10]
	fcvt	d16, s16
	str	d16, [sp, #72]
	ldr	d0, [sp, #72]
	fcvt	s0, d0
	bl	sqrtf
	fcvt	d0, s0
	str	d0, [sp, #80]
	ldr	d16, [sp, #80]
	str	d16, [sp, #88]
	ldr	d0, [sp, #88]
	ldr	x30, [sp, #104]
	ldr	x29, [sp, #96]
	add	sp, sp, #112
	ret

	.section .rodata
	.balign 8
.LCf_0:
	.xword 4611686018427387904

	.section .note.GNU-stack,"",@progbits
