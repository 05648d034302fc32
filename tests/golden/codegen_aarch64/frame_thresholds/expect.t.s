	.text
	.globl	total4080
total4080:
	sub	sp, sp, #4080
	str	x30, [sp, #4072]
	str	x29, [sp, #4064]
	add	x29, sp, #4080
	mov	x9, sp
	mov	x10, #0
	add	x9, x9, x10
	str	x9, [sp, #4040]
	mov	x9, #1
	ldr	x10, [sp, #4040]
	strb	w9, [x10]
	ldr	x10, [sp, #4040]
	ldrb	w9, [x10]
	str	x9, [sp, #4048]
	ldr	x9, [sp, #4048]
	sxtb	x9, w9
	str	x9, [sp, #4056]
	ldr	x0, [sp, #4056]
	ldr	x30, [sp, #4072]
	ldr	x29, [sp, #4064]
	add	sp, sp, #4080
	ret

	.globl	total4096
total4096:
	mov	x11, #4096
	sub	sp, sp, x11
	str	x30, [sp, #4088]
	str	x29, [sp, #4080]
	mov	x11, #4096
	add	x29, sp, x11
	mov	x9, sp
	mov	x10, #0
	add	x9, x9, x10
	str	x9, [sp, #4056]
	mov	x9, #1
	ldr	x10, [sp, #4056]
	strb	w9, [x10]
	ldr	x10, [sp, #4056]
	ldrb	w9, [x10]
	str	x9, [sp, #4064]
	ldr	x9, [sp, #4064]
	sxtb	x9, w9
	str	x9, [sp, #4072]
	ldr	x0, [sp, #4072]
	ldr	x30, [sp, #4088]
	ldr	x29, [sp, #4080]
	mov	x11, #4096
	add	sp, sp, x11
	ret

	.globl	total4112
total4112:
	mov	x11, #4112
	sub	sp, sp, x11
	str	x30, [sp, #4104]
	str	x29, [sp, #4096]
	mov	x11, #4112
	add	x29, sp, x11
	mov	x9, sp
	mov	x10, #0
	add	x9, x9, x10
	str	x9, [sp, #4072]
	mov	x9, #1
	ldr	x10, [sp, #4072]
	strb	w9, [x10]
	ldr	x10, [sp, #4072]
	ldrb	w9, [x10]
	str	x9, [sp, #4080]
	ldr	x9, [sp, #4080]
	sxtb	x9, w9
	str	x9, [sp, #4088]
	ldr	x0, [sp, #4088]
	ldr	x30, [sp, #4104]
	ldr	x29, [sp, #4096]
	mov	x11, #4112
	add	sp, sp, x11
	ret

	.section .note.GNU-stack,"",@progbits
